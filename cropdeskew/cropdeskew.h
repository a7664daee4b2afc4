/*
 * cropdeskew.h - what the rest of the library may call of the crop-deskew
 * engine: its control state (run lock, one-shot modes, per-side settings,
 * setting pairs, record copies, reset) and the page records and stages
 * declared in CDCRecords.h.
 */
#pragma once

#include <cstdint>

#include "cropdeskew/CDCRecords.h"
