@echo off
rem TWSIM.EXE's verification stopped by Esc, and an image whose initialisation clobbers
rem the registers, one DOSBox launch of run_dosbox.sh (RUNREC as in programs.bat).
SET TARNWICK_SIM_CHIP=at29c010a
rem Esc pressed while the verification runs (typed at its first poll, the one after the
rem poll that drops what was typed before it): it stops there and says so. Esc pressed
rem while the pages are written (typed at the next poll): dropped, the verification runs.
COPY CHIP.BIN ESCV.BIN > NUL
SET TARNWICK_SIM_CARD=ESCV.BIN
RUNREC ESCV.REC 316E,1579,PP011B,2D78 TWSIM.EXE -v NEW.ROM > ESCV.OUT
COPY CHIP.BIN ESCB.BIN > NUL
SET TARNWICK_SIM_CARD=ESCB.BIN
RUNREC ESCB.REC 316E,1579,P011B,2D78 TWSIM.EXE -v NEW.ROM > ESCB.OUT
rem An image whose initialisation returns with every register changed and the direction
rem flag set: the program carries on to its verification. The trace shows the far call.
SET TARNWICK_SIM_CHIP=sst29ee010
COPY CHIP.BIN CLOBBER.BIN > NUL
SET TARNWICK_SIM_CARD=CLOBBER.BIN
SET TARNWICK_SIM_TRACE=CLOBBER.TRC
RUNREC CLOBBER.REC 316E,1579,2D78 TWSIM.EXE -v CLOBBER.ROM > CLOBBER.OUT
SET TARNWICK_SIM_TRACE=
echo done > DONE.TXT
