#pragma once
// The phases of a network update of an installation, in their order, as its progress names them.
// Unscoped: a phase is also an index (into a table of phase names, say).
struct INS_update_phases {
    enum phase { k_fetching, k_checking, k_preparing, k_transferring, k_finished };
};
using INS_update_phase = INS_update_phases::phase;
