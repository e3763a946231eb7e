#pragma once
// "disk_full" and "disk_room": a script fills the disk under the running program and makes room
// again, through the file layer's write call, without a file system of its own. From "disk_full"
// on, every write of installed, unpacked and downloaded files fails with "No space left on
// device" ("disk_full BYTES": once BYTES more bytes are written, as a disk that fills up while the
// program installs); "disk_room" lets them through again.

// Registers both commands; CLI_install_ui_commands does.
void CLI_install_disk_commands();
