#pragma once
// Messages between objects that do not know each other's classes, and error records of threads.
#include "messaging/UTL_broadcaster.h"
#include "messaging/UTL_notifiable.h"
#include "messaging/exce_class.h"
