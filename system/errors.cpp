/*
 * Keeps a UTF-8 copy of the message for what() to return.
 */
#include "errors.h"

#include <utility>

EError::EError(QString message, QString cause)
    : message_(std::move(message)), cause_(std::move(cause)), utf8_(message_.toUtf8()) {}
