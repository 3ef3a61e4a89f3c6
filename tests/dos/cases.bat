@echo off
rem The DOS cases, run in one DOSBox launch by run_dosbox.sh. RUNREC writes NAME.REC (the
rem exit code and the screens before and after); what the program prints lands in NAME.OUT.
RUNREC USAGE0.REC TARNWICK.EXE > USAGE0.OUT
RUNREC USAGES.REC TARNWICK.EXE -s > USAGES.OUT
RUNREC USAGEX.REC TARNWICK.EXE new.rom -x > USAGEX.OUT
RUNREC USAGED.REC TARNWICK.EXE - > USAGED.OUT
RUNREC USAGEL.REC TARNWICK.EXE / > USAGEL.OUT
rem DOSBox's C000 is a ROM that ignores the flash commands: the main screen says so and
rem waits for a key, which KEYS puts in the BIOS buffer beforehand.
KEYS 1C0D
RUNREC NOFLASH.REC TARNWICK.EXE -s SAVED.ROM > NOFLASH.OUT
SET DOSCHECK=set in the batch
RUNREC DOSCHECK.REC DOSCHECK.EXE one /two > DOSCHECK.OUT
echo done > DONE.TXT
