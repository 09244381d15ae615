"""Layout of lumo02's body texture (Blender UV space, v up), shared by mesher and painter.

Most of the body uses a cylindrical map around the vertical axis: u = 0.5 at the
face, seam at the back; v follows height. The tail has its own strip painted with
rings along its length; a row of solid swatches serves inner ears, paws and feet.
"""
CYL_V0 = 0.01
CYL_VH = 0.76
CYL_ZMAX = 0.84
TAIL_V = 0.85
SWATCH = {'pink': (0.05, 0.96), 'white': (0.20, 0.96), 'cream': (0.35, 0.96)}
