// The answer to DOS critical errors: a Retry/Abort box for disk errors.
#pragma once

#include <stdint.h>

// Installed with dos_set_critical_handler. A disk error is shown with its
// drive in a Retry/Abort box: CRIT_RETRY for R, CRIT_ABORT for A, after
// which the platform calls critical_error_abort (platform.h) once DOS has
// left the failing call. Anything else is answered CRIT_FAIL without a box.
uint16_t critical_error_handler(uint16_t error_code, uint16_t status);
