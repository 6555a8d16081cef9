// The runtime layer shared by every extension module of the package.
#pragma once

#include "runtime/classes.hpp"
#include "runtime/errors.hpp"
#include "runtime/function.hpp"
#include "runtime/generator.hpp"
#include "runtime/module.hpp"
#include "runtime/url_path.hpp"
#include "runtime/verbs.hpp"
