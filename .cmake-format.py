# How cmake-format (Debian's package cmake-format) lays out CMakeLists.txt and *.cmake files:
# close to the style the files were written in. Lines of up to 120 columns, four spaces of
# indentation, a long argument list wrapped as a paragraph rather than one argument a line, and
# comments left exactly as written.
with section("format"):
    line_width = 120
    tab_size = 4
    max_pargs_hwrap = 1000
    max_subgroups_hwrap = 4
    max_lines_hwrap = 4
    max_prefix_chars = 40
    command_case = 'unchanged'
    keyword_case = 'unchanged'
    enable_sort = False
    autosort = False

with section("markup"):
    enable_markup = False
