@echo off
rem TWSIM.EXE's writes on a card with a fault (a byte that never programs, a power cut),
rem and TWSIM's guard of a broken card's BIOS, one DOSBox launch of run_dosbox.sh (RUNREC
rem as in programs.bat).
rem A byte that never programs, first in the image: the first page reads back wrong and
rem the write stops there. No backup (n, y), the previous BIOS not written back (n).
SET TARNWICK_SIM_CHIP=sst29ee010
SET TARNWICK_SIM_FAULT=weak:0
COPY CHIP.BIN WEAK.BIN > NUL
SET TARNWICK_SIM_CARD=WEAK.BIN
SET TARNWICK_SIM_TRACE=WEAK.TRC
RUNREC WEAK.REC 316E,1579,316E,2D78 TWSIM.EXE -v NEW.ROM > WEAK.OUT
rem A byte that never programs where the card's old BIOS is erased (FF): the previous BIOS
rem written back (y) takes, and is restarted.
SET TARNWICK_SIM_FAULT=weak:0x9000
COPY CHIP.BIN WAYBACK.BIN > NUL
SET TARNWICK_SIM_CARD=WAYBACK.BIN
SET TARNWICK_SIM_TRACE=WAYBACK.TRC
RUNREC WAYBACK.REC 316E,1579,1579,2D78 TWSIM.EXE NEW.ROM > WAYBACK.OUT
rem A byte that never programs where the card's old BIOS holds 00: the write stops there,
rem and so does the write back (y). The card's BIOS is left broken, so the run ends with no
rem call to the video BIOS or to the DOS console, which would run the card's own code.
SET TARNWICK_SIM_FAULT=weak:0x5000
COPY CHIP.BIN BACKFAIL.BIN > NUL
SET TARNWICK_SIM_CARD=BACKFAIL.BIN
SET TARNWICK_SIM_TRACE=BACKFAIL.TRC
RUNREC BACKFAIL.REC 316E,1579,1579,2D78 TWSIM.EXE NEW.ROM > BACKFAIL.OUT
SET TARNWICK_SIM_TRACE=
SET TARNWICK_SIM_FAULT=
rem The power fails while page 40 is written (n, y); the card as it was left is kept as
rem POWER1.BIN, then the same image again on the same card, with the verification.
SET TARNWICK_SIM_FAULT=power-cut:40
COPY CHIP.BIN POWER.BIN > NUL
SET TARNWICK_SIM_CARD=POWER.BIN
RUNREC POWER1.REC 316E,1579 TWSIM.EXE NEW.ROM > POWER1.OUT
SET TARNWICK_SIM_FAULT=
COPY POWER.BIN POWER1.BIN > NUL
RUNREC POWER2.REC 316E,1579,2D78 TWSIM.EXE -v NEW.ROM > POWER2.OUT
rem TWSIM's guard of the video BIOS alone: GUARDCHK, its card linked as TWSIM's, runs
rem itself once for each state of the card and call it checks, and writes how each run
rem ended to GUARD.TXT.
SET TARNWICK_SIM_CHIP=sst29ee010
COPY CHIP.BIN GUARD.BIN > NUL
SET TARNWICK_SIM_CARD=GUARD.BIN
SET TARNWICK_SIM_TRACE=GUARD.TRC
GUARDCHK GUARD.TXT
SET TARNWICK_SIM_TRACE=
SET TARNWICK_SIM_CARD=
SET TARNWICK_SIM_CHIP=
echo done > DONE.TXT
