@echo off
rem A write that never ends, in a DOSBox launch of its own: the driver polls the toggle bit
rem 134,217,728 times before it gives up, which takes DOSBox more than a minute. No backup
rem (n), the update (y), the previous BIOS not written back (n): its first page would time
rem out too.
SET TARNWICK_SIM_CHIP=sst29ee010
SET TARNWICK_SIM_FAULT=stuck-write
COPY CHIP.BIN STUCK.BIN > NUL
SET TARNWICK_SIM_CARD=STUCK.BIN
SET TARNWICK_SIM_TRACE=STUCK.TRC
RUNREC STUCK.REC 316E,1579,316E,2D78 TWSIM.EXE NEW.ROM > STUCK.OUT
echo done > DONE.TXT
