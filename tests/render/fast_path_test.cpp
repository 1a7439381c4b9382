// placeholder until the fast kernels land
#include <gtest/gtest.h>
