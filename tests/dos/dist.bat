@echo off
rem The release's floppy image as drive A:, run by run_dosbox.sh. Its programs run from it
rem as a user runs them, its files are copied back for dos_tests to compare with the
rem build's, ROMTOOL.EXE looks at an image copied onto it, from A: as the current drive,
rem and TWSIM.EXE runs unattended from a batch file.
RUNREC FUSAGE.REC - A:\TARNWICK.EXE > FUSAGE.OUT
MD FLOPPY
COPY A:\*.* FLOPPY > NUL
COPY NEW.ROM A:\ > NUL
A:
C:\RUNREC.EXE C:\FRTINFO.REC - ROMTOOL.EXE info NEW.ROM > C:\FRTINFO.OUT
C:
rem A blind run as a boot floppy's AUTOEXEC.BAT makes it: the floppy's TWSIM.EXE with /Y on
rem a copy of the floppy's card, no key typed (a wait for one would hold the launch up to
rem its time limit), its ERRORLEVEL read by this batch; then an image whose sum is off,
rem whose check the run must not override (10), read from the highest code down.
COPY A:\CARD.BIN BLIND.BIN > NUL
SET TARNWICK_SIM_CARD=BLIND.BIN
A:\TWSIM.EXE /Y NEW.ROM
IF ERRORLEVEL 1 GOTO BLINDBAD
ECHO written> BLIND.LVL
:BLINDBAD
A:\TWSIM.EXE /Y BADSUM.ROM
IF ERRORLEVEL 11 GOTO SUMDONE
IF ERRORLEVEL 10 ECHO refused> BADSUM.LVL
:SUMDONE
SET TARNWICK_SIM_CARD=
echo done > DONE.TXT
