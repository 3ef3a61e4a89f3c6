@echo off
rem The release's floppy image as drive A:, run by run_dosbox.sh. Its programs run from it
rem as a user runs them, its files are copied back for dos_tests to compare with the
rem build's, and ROMTOOL.EXE looks at an image copied onto it, from A: as the current drive.
RUNREC FUSAGE.REC - A:\TARNWICK.EXE > FUSAGE.OUT
MD FLOPPY
COPY A:\*.* FLOPPY > NUL
COPY NEW.ROM A:\ > NUL
A:
C:\RUNREC.EXE C:\FRTINFO.REC - ROMTOOL.EXE info NEW.ROM > C:\FRTINFO.OUT
C:
echo done > DONE.TXT
