# A longer telecined film for stepping through many cycles: the e2e fixture's pattern (96 x 64, 2:3
# pulldown at phase 0, top field first) for 150 frames, 300 fields, thirty cycles.
clip format=YUV420P8 width=96 height=64 frames=150 fps=30000/1001 field_order=tff matrix=1
pulldown phase=0
output
