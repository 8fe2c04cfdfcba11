// The block routines of model VORN_SAT_ACASE01 (vorn_sat_blocks.cpp), as the
// entry program registers them.
#pragma once

#include "frame/blocks.hpp"

tna::ModelBlocks vorn_sat_blocks();
