/*
 * Keeps the process's one limits object, built on first use.
 */
#include "app/Installer-f/ins_tasks/INS_transfer_limits.h"

INS_transfer_limits& INS_transfer_limits_in_force()
{
    static INS_transfer_limits s_transfer_limits;
    return s_transfer_limits;
}

// Swapped in one atomic step, since reader threads may load it meanwhile.
bool INS_set_spool_trimming(bool on) { return INS_transfer_limits_in_force().spool_trimming.exchange(on); }
