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
rem A save over a file already there: DOS's rename does not replace it, so the old file is
rem removed just before the rename (y, then x). A save to NUL writes the device as named.
COPY CHIP.BIN OVER.BIN > NUL
SET TARNWICK_SIM_CARD=OVER.BIN
COPY NEW.ROM OVER.ROM > NUL
RUNREC OVER.REC 1579,2D78 TWSIM.EXE -s OVER.ROM > OVER.OUT
RUNREC NULSAVE.REC 1579,2D78 TWSIM.EXE -s NUL > NULSAVE.OUT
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
rem The checks before a write. PCI.ROM is for PCI 1234:1111: with TWSIM.EXE answering the
rem PCI BIOS for that card it is written with no question (n, y, x); for 1013:00B8 the
rem question comes and n ends the run with 10 (n, x); with DOSBox's own BIOS, which has no
rem PCI BIOS, no question (n, y, x). BADSUM.ROM's sum is asked about on any PC (n, x).
SET TARNWICK_SIM_PCI=1234:1111
COPY CHIP.BIN PCIOWN.BIN > NUL
SET TARNWICK_SIM_CARD=PCIOWN.BIN
RUNREC PCIOWN.REC 316E,1579,2D78 TWSIM.EXE PCI.ROM > PCIOWN.OUT
SET TARNWICK_SIM_PCI=1013:00B8
COPY CHIP.BIN PCIOTHER.BIN > NUL
SET TARNWICK_SIM_CARD=PCIOTHER.BIN
RUNREC PCIOTHER.REC 316E,2D78 TWSIM.EXE PCI.ROM > PCIOTHER.OUT
SET TARNWICK_SIM_PCI=
COPY CHIP.BIN PCINONE.BIN > NUL
SET TARNWICK_SIM_CARD=PCINONE.BIN
RUNREC PCINONE.REC 316E,1579,2D78 TWSIM.EXE PCI.ROM > PCINONE.OUT
COPY CHIP.BIN BADSUMW.BIN > NUL
SET TARNWICK_SIM_CARD=BADSUMW.BIN
RUNREC BADSUMW.REC 316E,2D78 TWSIM.EXE BADSUM.ROM > BADSUMW.OUT
rem Keys that run out: the second question asks in vain, and RUNREC ends the program.
COPY CHIP.BIN NOKEYS.BIN > NUL
SET TARNWICK_SIM_CARD=NOKEYS.BIN
RUNREC NOKEYS.REC 316E TWSIM.EXE NEW.ROM > NOKEYS.OUT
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
rem ROMTOOL.EXE on the images above, and fix-checksum on a copy of one whose sum is off;
rem on a clear screen, as the run that ran out of keys never gave its screen back.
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
