/*
 * Rethrows the stored exception to learn its type; bad_alloc must be caught before std::exception,
 * its base, and null is answered first.
 */
#include "text/ExceptionText.h"

#include <new>

namespace zemra {

std::string ExceptionText(const std::exception_ptr& failure) {
    if (!failure)
        return "an unknown error";
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "there is not enough memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown error";
    }
}

} // namespace zemra
