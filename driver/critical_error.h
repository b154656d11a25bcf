// The answer to DOS critical errors: a Retry/Abort box for disk errors.
#pragma once

#include <stdint.h>

// Installed with dos_set_critical_handler; returns CRIT_RETRY or CRIT_FAIL.
uint16_t critical_error_handler(uint16_t error_code, uint16_t status);
// Shows the latest error; returns 1 (retry) or ends the program (abort).
uint16_t critical_error_prompt(void);
