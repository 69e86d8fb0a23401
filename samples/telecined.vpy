# A 2:3 telecined test pattern, top field first, with a scene change at film frame 100.
# Each field shows its film frame number and parity in the code strip at the top left (see
# minicore/README.md); the white bar moves by 8 pixels per film frame.
clip format=YUV420P8 width=720 height=480 frames=300 fps=30000/1001 field_order=tff
pulldown phase=0
scenes 100
output
