#include "tests/tresk/tresk_fixture.h"
