#include "NetFTPCommon.h"
