@echo off
rem The DOS cases of TARNWICK.EXE, ROMTOOL.EXE and DOSCHECK.EXE, one DOSBox launch of
rem run_dosbox.sh; TWSIM.EXE's cases are in launches of their own beside it. RUNREC writes
rem NAME.REC (the exit code, the screens before and after, and the screen at each key the
rem program asked for), typing the keys its second argument lists as they are asked for;
rem what the program prints lands in NAME.OUT.
RUNREC USAGE0.REC - TARNWICK.EXE > USAGE0.OUT
RUNREC USAGES.REC - TARNWICK.EXE -s > USAGES.OUT
RUNREC USAGEX.REC - TARNWICK.EXE new.rom -x > USAGEX.OUT
RUNREC USAGED.REC - TARNWICK.EXE - > USAGED.OUT
RUNREC USAGEL.REC - TARNWICK.EXE / > USAGEL.OUT
rem DOSBox's C000 is a ROM that ignores the flash commands: the main screen says so and
rem waits for a key, typed ahead: KEYS puts it in the BIOS buffer beforehand.
KEYS 1C0D
RUNREC NOFLASH.REC - TARNWICK.EXE -s SAVED.ROM > NOFLASH.OUT
rem Again, the key typed when the screen asks for it: RUNREC keeps the screen it asked on.
RUNREC NOFLASHK.REC 1C0D TARNWICK.EXE -s SAVED.ROM > NOFLASHK.OUT
rem ROMTOOL.EXE on the images run_dosbox.sh made, and fix-checksum on a copy of one whose
rem sum is off; on a clear screen.
CLS
RUNREC RTINFO.REC - ROMTOOL.EXE info NEW.ROM > RTINFO.OUT
RUNREC RTBAD.REC - ROMTOOL.EXE info BADSUM.ROM > RTBAD.OUT
IF EXIST VGABIOS.BIN RUNREC RTVGA.REC - ROMTOOL.EXE info VGABIOS.BIN > RTVGA.OUT
COPY BADSUM.ROM FIXED.ROM > NUL
RUNREC RTFIX.REC - ROMTOOL.EXE fix-checksum FIXED.ROM > RTFIX.OUT
RUNREC RTDIFF.REC - ROMTOOL.EXE diff NEW.ROM CLOBBER.ROM > RTDIFF.OUT
RUNREC RTSHORT.REC - ROMTOOL.EXE info SHORT.ROM > RTSHORT.OUT
RUNREC RTNONE.REC - ROMTOOL.EXE info NOSUCH.ROM > RTNONE.OUT
RUNREC RTBOOT.REC - ROMTOOL.EXE boot-test NEW.ROM > RTBOOT.OUT
RUNREC RTCHECK.REC - ROMTOOL.EXE check PCI.ROM --card 1013:00B8 > RTCHECK.OUT
RUNREC RTCHKBAD.REC - ROMTOOL.EXE check BADSUM.ROM > RTCHKBAD.OUT
IF EXIST VGABIOS.BIN RUNREC RTCHKVGA.REC - ROMTOOL.EXE check VGABIOS.BIN --card 1234:1111 > RTCHKVGA.OUT
rem What DOSBox's BIOS answers to the PCI BIOS's installation check, and its C000.
RUNREC RTCARD.REC - ROMTOOL.EXE card > RTCARD.OUT
SET DOSCHECK=set in the batch
MD CHECKDIR
rem r answers the critical-error box that DOSCHECK raises.
RUNREC DOSCHECK.REC 1372 DOSCHECK.EXE one /two > DOSCHECK.OUT
echo done > DONE.TXT
