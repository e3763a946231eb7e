#pragma once
// Messages between objects that do not know each other's classes, and error records of threads.
#include "UTL_broadcaster.h"
#include "UTL_notifiable.h"
#include "exce_class.h"
