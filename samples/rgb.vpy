# An 8-bit RGB source, telecined with phase 1; shown without colour conversion.
clip format=RGB24 width=640 height=480 frames=200 fps=30000/1001 field_order=tff
pulldown phase=1
scenes 60 120
output
