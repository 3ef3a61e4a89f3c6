// The checks a careful user makes before an image is written: whether its bytes sum to 0,
// so that a PC's BIOS starts it, and whether the PCI data structure it carries lies within
// it and is whole, holds x86 code for a display controller and names the adapter this PC's
// PCI BIOS reports as the primary one (optionrom/image_findings.h has the findings).
#pragma once

#include "app/image_load.h"
#include "app/result.h"

// RESULT_PENDING when the write may go on: nothing was wrong, or each finding was written
// with "Write it anyway? (y/n)" and answered y. RESULT_CHECK_DECLINED at the first n.
Result check_image(const LoadedImage& loaded);
