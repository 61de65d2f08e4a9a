/*
 * Stores an error's text with a UTF-8 copy, made from message_ because the parameter has been
 * moved from.
 */
#include "errors.h"

#include <utility>

EError::EError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
