# Stands in for a test whose tools are not installed: fails at once, saying
# which tools and how to get them.
# Usage: cmake -DTEST=NAME -DMISSING="tool;tool" -P missing-tools.cmake
string(REPLACE ";" ", " tools "${MISSING}")
message(FATAL_ERROR "${TEST} needs ${tools}, which this machine lacks. "
                    "Install them with scripts/setup-debian (as root), then configure again.")
