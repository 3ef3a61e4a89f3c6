@echo off
rem The DOS cases, run in one DOSBox launch by run_dosbox.sh. RUNREC writes NAME.REC (the
rem exit code, the screens before and after, and the screen at each key the program asked
rem for), typing the keys its second argument lists as they are asked for; what the
rem program prints lands in NAME.OUT.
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
rem TWSIM.EXE: the chip model behind the ROM window, a fresh copy of the demo card for
rem each case. A save (x ends it), then a write with a backup and the verification (y, y,
rem a key at the end), which leaves VGA.ROM, renamed for the next row.
SET TARNWICK_SIM_CHIP=sst29ee010
COPY CHIP.BIN SSTS.BIN > NUL
SET TARNWICK_SIM_CARD=SSTS.BIN
RUNREC SSTS.REC 2D78 TWSIM.EXE -s SSTS.ROM > SSTS.OUT
COPY CHIP.BIN SSTW.BIN > NUL
SET TARNWICK_SIM_CARD=SSTW.BIN
RUNREC SSTW.REC 1579,1579,2D78 TWSIM.EXE -v NEW.ROM > SSTW.OUT
REN VGA.ROM SSTW.VGA
SET TARNWICK_SIM_CHIP=w29ee011
COPY CHIP.BIN W29S.BIN > NUL
SET TARNWICK_SIM_CARD=W29S.BIN
RUNREC W29S.REC 2D78 TWSIM.EXE -s W29S.ROM > W29S.OUT
COPY CHIP.BIN W29W.BIN > NUL
SET TARNWICK_SIM_CARD=W29W.BIN
RUNREC W29W.REC 1579,1579,2D78 TWSIM.EXE -v NEW.ROM > W29W.OUT
REN VGA.ROM W29W.VGA
SET TARNWICK_SIM_CHIP=at29c010a
COPY CHIP.BIN AT29S.BIN > NUL
SET TARNWICK_SIM_CARD=AT29S.BIN
RUNREC AT29S.REC 2D78 TWSIM.EXE -s AT29S.ROM > AT29S.OUT
COPY CHIP.BIN AT29W.BIN > NUL
SET TARNWICK_SIM_CARD=AT29W.BIN
RUNREC AT29W.REC 1579,1579,2D78 TWSIM.EXE -v NEW.ROM > AT29W.OUT
REN VGA.ROM AT29W.VGA
rem An image whose initialisation returns with every register changed and the direction
rem flag set: the program carries on to its verification. The trace shows the far call.
SET TARNWICK_SIM_CHIP=sst29ee010
COPY CHIP.BIN CLOBBER.BIN > NUL
SET TARNWICK_SIM_CARD=CLOBBER.BIN
SET TARNWICK_SIM_TRACE=CLOBBER.TRC
RUNREC CLOBBER.REC 316E,1579,2D78 TWSIM.EXE -v CLOBBER.ROM > CLOBBER.OUT
SET TARNWICK_SIM_TRACE=
rem A byte that never programs, first in the image: a verify error. No backup (n, y).
SET TARNWICK_SIM_CHIP=sst29ee010
SET TARNWICK_SIM_FAULT=weak:0
COPY CHIP.BIN WEAK.BIN > NUL
SET TARNWICK_SIM_CARD=WEAK.BIN
RUNREC WEAK.REC 316E,1579,2D78 TWSIM.EXE -v NEW.ROM > WEAK.OUT
SET TARNWICK_SIM_FAULT=
rem Keys that run out: the second question asks in vain, and RUNREC ends the program.
COPY CHIP.BIN NOKEYS.BIN > NUL
SET TARNWICK_SIM_CARD=NOKEYS.BIN
RUNREC NOKEYS.REC 316E TWSIM.EXE NEW.ROM > NOKEYS.OUT
SET TARNWICK_SIM_CARD=
SET TARNWICK_SIM_CHIP=
SET DOSCHECK=set in the batch
RUNREC DOSCHECK.REC - DOSCHECK.EXE one /two > DOSCHECK.OUT
echo done > DONE.TXT
