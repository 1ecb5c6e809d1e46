// What test sources share on top of the core headers: the test frameworks and the loopback
// server's HTTP library.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
