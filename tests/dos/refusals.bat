@echo off
rem TWSIM.EXE's runs that end before a write (images refused, too little memory, a card
rem it cannot write, keys that run out), one DOSBox launch of run_dosbox.sh (RUNREC as in
rem programs.bat).
SET TARNWICK_SIM_CHIP=sst29ee010
rem Images refused, and too little memory (RUNREC_FREE): each run ends on its message.
COPY CHIP.BIN REFUSED.BIN > NUL
SET TARNWICK_SIM_CARD=REFUSED.BIN
RUNREC MISSING.REC 2D78 TWSIM.EXE NOSUCH.ROM > MISSING.OUT
RUNREC SHORT.REC 2D78 TWSIM.EXE SHORT.ROM > SHORT.OUT
RUNREC NOSIG.REC 2D78 TWSIM.EXE NOSIG.ROM > NOSIG.OUT
SET RUNREC_FREE=@NO_IMAGE_BUFFER_FREE@
RUNREC NOBUFFER.REC 2D78 TWSIM.EXE NEW.ROM > NOBUFFER.OUT
SET RUNREC_FREE=@NO_SCREEN_COPY_FREE@
RUNREC NOSCREEN.REC - TWSIM.EXE NEW.ROM > NOSCREEN.OUT
rem Room for the image buffer and the windows, not for the screen copy kept around the
rem restart: found before the first page is written.
COPY CHIP.BIN NOCOPY.BIN > NUL
SET TARNWICK_SIM_CARD=NOCOPY.BIN
SET RUNREC_FREE=@NO_RESTART_COPY_FREE@
RUNREC NOCOPY.REC 316E,1579 TWSIM.EXE -v NEW.ROM > NOCOPY.OUT
SET RUNREC_FREE=
rem A save naming the card file itself: the card is no file of the program's (x ends it).
COPY CHIP.BIN CARDSELF.BIN > NUL
SET TARNWICK_SIM_CARD=CARDSELF.BIN
RUNREC CARDSELF.REC 1579,2D78 TWSIM.EXE -s CARDSELF.BIN > CARDSELF.OUT
rem A card on a read-only drive: refused before the program starts, nothing saved.
SET TARNWICK_SIM_CARD=D:\CARD.BIN
RUNREC READONLY.REC 2D78 TWSIM.EXE -s RO.ROM > READONLY.OUT
rem Keys that run out: the second question asks in vain, and RUNREC ends the program.
COPY CHIP.BIN NOKEYS.BIN > NUL
SET TARNWICK_SIM_CARD=NOKEYS.BIN
RUNREC NOKEYS.REC 316E TWSIM.EXE NEW.ROM > NOKEYS.OUT
echo done > DONE.TXT
