# The fixture of the end-to-end workflow, in the project's own core's script format: a 2:3 telecined
# test pattern, top field first, pulldown phase 0, 30 frames (60 fields, six cycles of ten). It is only
# 96 pixels wide so that each 4-column block of the pattern's code strip is several pixels wide in the
# cells on screen.
clip format=YUV420P8 width=96 height=64 frames=30 fps=30000/1001 field_order=tff matrix=1
pulldown phase=0
output
