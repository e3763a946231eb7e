#pragma once
// The two blocking queues of item pointers that carry work between threads.
#include "UTL_fifo.h"
#include "UTL_locked_queue.h"
