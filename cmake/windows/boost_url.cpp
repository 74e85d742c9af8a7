// Boost.URL in header-only mode: the library compiled once for the Windows build.
#include <boost/url/src.hpp>
