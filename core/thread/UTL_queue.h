#pragma once
// The two blocking queues of item pointers that carry work between threads.
#include "core/thread/UTL_fifo.h"
#include "core/thread/UTL_locked_queue.h"
