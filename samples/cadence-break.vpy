# 2:3 pulldown whose cadence breaks at frame 123, as after an edit of the telecined video: from there
# the pattern restarts at its third frame (phase 2), so the default cadence no longer fits.
clip format=YUV420P8 width=720 height=480 frames=250 fps=30000/1001 field_order=tff
pulldown phase=0
pulldown phase=2 from=123
scenes 98
output
