#include "testmedia.h"
