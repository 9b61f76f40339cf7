#pragma once

#include <exception>
#include <string>

namespace zemra {

// What a failed computation or write says in a message: the exception's own text, "there is not
// enough memory" for a failed allocation, "an unknown error" for what is no std::exception.
std::string ExceptionText(const std::exception_ptr& failure);

} // namespace zemra
