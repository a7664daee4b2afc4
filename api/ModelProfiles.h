/*
 * ModelProfiles.h - the scanner-model profile of a device id, read from its
 * section of the configuration and handed to the crop-deskew engine.
 */
#pragma once

#include <cstdint>

// Reads the model section of `VIDPID` ("vid_XXXX&pid_XXXX") once per
// process and stores its series and flags in the engine's model table.
// Returns 1 when a row was stored, 0 when the id was read before or names
// no model, -2 for an id that is not of that form.
int32_t apiLoadModelProfile(const char *VIDPID);
// Forgets which ids were read (the engine's table is cleared as well).
void apiResetModelProfiles();
