#!/usr/bin/env bash
# Runs a batch file of tests/dos in one DOSBox launch, headless and under a time limit:
# DOSBox with a HOME and a configuration of its own (fixed cycles, no sound), RUN_DIR/c as
# drive C: holding the executables, drive D: a read-only drive (a CD-ROM) holding a card
# file TWSIM.EXE cannot write back, and for TWSIM.EXE's cases the demo card (CHIP.BIN, the
# card file the batch copies for each case) and the images they write (NEW.ROM, and
# CLOBBER.ROM, whose initialisation changes every register, and PCI.ROM, for PCI
# 1234:1111) or refuse (SHORT.ROM, NOSIG.ROM), made by mkrom. The results stay in
# RUN_DIR/c for dos_tests to read.
# With FLOPPY, a copy of that 1.44 MB image is drive A: (the image itself stays as it was).
#   run_dosbox.sh DOS_BUILD_DIR RUN_DIR SOURCE_DIR MKROM BATCH SECONDS CORE CYCLES [FLOPPY]
# BATCH names a file of tests/dos, or is an absolute path.
# CORE is DOSBox's CPU core (normal, dynamic), CYCLES its fixed instructions per
# millisecond of emulated time: a count above what the host manages makes the emulated
# clock run slower than the wall clock, never the program's instructions fewer.
set -euo pipefail
dos_dir=${1:?DOS build directory}
run_dir=${2:?run directory}
source_dir=${3:?source directory}
mkrom=${4:?mkrom}
batch=${5:?batch file}
limit=${6:?time limit in seconds}
core=${7:?CPU core}
cycles=${8:?cycles}
floppy=${9:-}

rm -rf "$run_dir"
mkdir -p "$run_dir/c" "$run_dir/d" "$run_dir/home"
mount_floppy=
if [ -n "$floppy" ]; then
  if [ ! -f "$floppy" ]; then
    echo "no floppy image $floppy (scripts/dist.sh writes it)"
    exit 1
  fi
  cp "$floppy" "$run_dir/a.img"
  mount_floppy="imgmount a \"$run_dir/a.img\" -t floppy"
fi
for exe in TARNWICK TWSIM ROMTOOL RUNREC KEYS DOSCHECK GUARDCHK; do cp "$dos_dir/$exe.EXE" "$run_dir/c/"; done
"$mkrom" --chip -o "$run_dir/c/CHIP.BIN"
cp "$run_dir/c/CHIP.BIN" "$run_dir/d/CARD.BIN"
"$mkrom" --size 80 --fill 0x90 --banner "TWSIM new image" -o "$run_dir/c/NEW.ROM"
"$mkrom" --size 80 --fill 0x91 --banner "TWSIM clobbering image" --clobber -o "$run_dir/c/CLOBBER.ROM"
"$mkrom" --size 80 --no-signature -o "$run_dir/c/NOSIG.ROM"
head -c 1000 "$run_dir/c/NEW.ROM" > "$run_dir/c/SHORT.ROM"
"$mkrom" --size 80 --bad-checksum -o "$run_dir/c/BADSUM.ROM"
"$mkrom" --size 80 --fill 0x90 --pcir 1234:1111 --banner "TWSIM PCI image" -o "$run_dir/c/PCI.ROM"
# A real video BIOS for ROMTOOL.EXE, where Debian's vgabios package has put one.
if [ -f /usr/share/vgabios/vgabios.bin ]; then cp /usr/share/vgabios/vgabios.bin "$run_dir/c/VGABIOS.BIN"; fi
# Free-memory figures for RUNREC_FREE, from what DOS gives TWSIM.EXE when it can (its
# .size file) and its card's block (131,072 bytes and a control block): room left for
# less than one screen copy (@NO_SCREEN_COPY_FREE@), for the screen copies but not
# the image buffer (@NO_IMAGE_BUFFER_FREE@), and for the image buffer and the windows but
# not the screen copy kept around the video BIOS restart (@NO_RESTART_COPY_FREE@; 73,000
# to 77,000 bytes above the base measured so).
twsim_bytes=$(sed -E 's/.* to ([0-9]+) bytes.*/\1/' "$dos_dir/TWSIM.size")
twsim_base=$(( twsim_bytes + 131072 + 16 ))
# DOS wants its batch lines ended by CR LF.
case "$batch" in
  /*) batch_file=$batch ;;
  *) batch_file=$source_dir/tests/dos/$batch ;;
esac
sed -e "s/@NO_SCREEN_COPY_FREE@/$(( twsim_base + 2000 ))/" -e "s/@NO_IMAGE_BUFFER_FREE@/$(( twsim_base + 20000 ))/" \
  -e "s/@NO_RESTART_COPY_FREE@/$(( twsim_base + 75000 ))/" \
  -e 's/$/\r/' "$batch_file" > "$run_dir/c/CASES.BAT"

cat > "$run_dir/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=$core
cputype=386
cycles=fixed $cycles
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[autoexec]
$mount_floppy
mount c "$run_dir/c"
mount d "$run_dir/d" -t cdrom
c:
call CASES.BAT
exit
CONF

status=0
HOME="$run_dir/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout --kill-after=10 "$limit" dosbox -conf "$run_dir/dosbox.conf" > "$run_dir/dosbox.log" 2>&1 || status=$?
if [ ! -f "$run_dir/c/DONE.TXT" ]; then
  echo "DOSBox did not finish $batch in $limit s (exit status $status); its log:"
  tail -n 20 "$run_dir/dosbox.log"
  exit 1
fi
