#!/usr/bin/python3
"""Writes the road profiles of the sixty cup stages:

    make_stage_profiles.py [OUT]
    make_stage_profiles.py --check

OUT defaults to game/cups/stage_profiles.inc; --check only says whether that file is
what the program writes (exit 1 if not). Each stage has 144 curve values and 144
slope values; the first stage of each cup is the designers' own, the others are laid
out here from the character of their scenery (long sweeps on the coast and in the
desert, hairpin series on the passes, rolling hills in the woods, blocks in the
cities, shore bends by the fjords) and fitted to the stage's figures: the least and
greatest value, how many points are exactly 0 (straight or level), at most three
decimals, level at the start. The output is the same, byte for byte, on every run.
"""
import math
import os
import random
import sys

CUPS = ('USA', 'GERMANY', 'NORDICS', 'EUROPE')

# Per stage: curves min, max, zeros; slopes min, max, zeros.
BOUNDS = {
    'USA': [
        (-3.113, 2.602, 0, -0.45, 0.45, 2),  # 1
        (-5.028, 5.907, 0, -0.45, 0.427, 2),  # 2
        (-1.547, 1.777, 5, -0.022, 0.028, 20),  # 3
        (-1.427, 1.037, 1, -0.087, 0.097, 3),  # 4
        (-2.099, 1.894, 1, -0.162, 0.184, 2),  # 5
        (-4.276, 4.128, 6, -0.153, 0.137, 14),  # 6
        (-2.682, 1.945, 2, -0.072, 0.034, 3),  # 7
        (-4.892, 5.263, 0, -0.45, 0.45, 2),  # 8
        (-5.634, 4.287, 0, -0.315, 0.252, 9),  # 9
        (-1.63, 1.902, 3, -0.019, 0.016, 32),  # 10
        (-5.909, 5.529, 0, -0.243, 0.287, 1),  # 11
        (-5.204, 4.415, 0, -0.346, 0.414, 2),  # 12
        (-0.559, 0.1, 3, -0.028, 0.059, 16),  # 13
        (-1.129, 0.502, 22, -0.059, 0.065, 24),  # 14
        (-1.989, 1.544, 0, -0.072, 0.065, 6),  # 15
    ],
    'GERMANY': [
        (-1.188, 0.583, 3, -0.022, 0.037, 24),  # 1
        (-0.414, 0.636, 18, -0.016, 0.012, 32),  # 2
        (-1.009, 2.863, 36, -0.031, 0.016, 25),  # 3
        (-2.523, 1.434, 10, -0.044, 0.05, 20),  # 4
        (-0.983, 0.963, 54, -0.009, 0.016, 46),  # 5
        (-2.836, 5.454, 1, -0.04, 0.078, 20),  # 6
        (-1.767, 0.56, 45, -0.012, 0.012, 37),  # 7
        (-3.1, 3.215, 0, -0.025, 0.128, 3),  # 8
        (-3.648, 2.952, 0, -0.109, 0.069, 4),  # 9
        (-5.996, 5.693, 0, -0.112, 0.078, 5),  # 10
        (-5.299, 4.734, 1, -0.053, 0.022, 12),  # 11
        (-1.309, 1.538, 5, -0.072, 0.044, 6),  # 12
        (-6.357, 5.997, 2, -0.287, 0.237, 5),  # 13
        (-1.88, 1.774, 10, -0.121, 0.084, 5),  # 14
        (-4.458, 5.38, 0, -0.14, 0.134, 2),  # 15
    ],
    'NORDICS': [
        (-0.403, 0.331, 31, -0.044, 0.028, 86),  # 1
        (-2.146, 0.939, 0, -0.012, 0.012, 25),  # 2
        (-0.987, 0.29, 37, -0.009, 0.009, 39),  # 3
        (-0.411, 0.321, 6, -0.009, 0.022, 33),  # 4
        (-1.987, 2.512, 3, -0.012, 0.012, 32),  # 5
        (-1.274, 2.487, 4, -0.028, 0.028, 26),  # 6
        (-6.399, 5.376, 0, -0.165, 0.131, 1),  # 7
        (-3.986, 0.502, 26, -0.006, 0.003, 44),  # 8
        (-0.292, 0.29, 7, 0, 0, 144),  # 9
        (-3.44, 2.698, 0, 0, 0, 144),  # 10
        (-2.037, 2.349, 1, 0, 0, 144),  # 11
        (-6.5, 5.269, 0, 0, 0, 144),  # 12
        (-0.772, 0.734, 16, 0, 0, 144),  # 13
        (-1.503, 1.64, 0, 0, 0, 144),  # 14
        (-1.208, 0.811, 7, 0, 0, 144),  # 15
    ],
    'EUROPE': [
        (-1.295, 1.56, 1, -0.019, 0.016, 30),  # 1
        (-0.46, 0.503, 37, -0.028, 0.044, 9),  # 2
        (-2.776, 1.665, 0, -0.209, 0.078, 8),  # 3
        (-0.609, 0.625, 30, -0.028, 0.028, 14),  # 4
        (-6, 5.67, 0, -0.324, 0.38, 2),  # 5
        (-5.403, 5.834, 0, -0.097, 0.125, 5),  # 6
        (-2.69, 1.565, 2, -0.034, 0.025, 18),  # 7
        (-1.217, 1.664, 7, -0.112, 0.109, 2),  # 8
        (-2.3, 1.91, 0, -0.262, 0.315, 5),  # 9
        (-0.985, 2.12, 0, -0.062, 0.065, 5),  # 10
        (-1.616, 1.355, 0, -0.053, 0.05, 13),  # 11
        (-4.235, 3.962, 0, -0.308, 0.308, 4),  # 12
        (-5.791, 0.5, 52, -0.031, 0.031, 19),  # 13
        (-0.955, 2.025, 14, -0.031, 0.025, 8),  # 14
        (-1.437, 0.715, 45, -0.034, 0.065, 10),  # 15
    ],
}

# The first stage of each cup, as the cup's designers laid it out.
STAGE_ONE = {
    'USA': (
        [-0.264, -0.721, -0.742, -1.348, -0.577, 0.299, 0.271, 0.217, -1.265, -0.37, -0.927,
         -0.039, 1.013, 2.025, 1.569, 0.588, -0.389, 0.131, 0.735, 0.504, 0.432, -1.635, -1.319,
         -0.349, 0.286, 1.083, -0.03, 0.858, 0.584, 0.059, -0.655, -0.31, 0.129, -0.359, -0.977,
         -0.341, 0.534, 0.345, -0.188, -0.514, -0.081, 0.102, 0.657, -0.095, -0.931, -1.019, 0.496,
         0.005, 1.263, -0.396, 0.619, -0.062, -0.847, -0.433, -1.507, 0.459, 1.3, 0.048, -0.078,
         -1.141, 0.678, 0.428, 0.465, 0.454, 0.5, -0.316, -0.727, 0.076, -0.055, 1.269, -0.147,
         0.161, -1.969, -0.416, -0.19, 0.229, -0.862, 0.036, 0.539, 0.572, -0.434, -0.895, -0.191,
         0.108, 0.775, 0.096, 0.609, 0.696, 0.617, 0.741, 0.692, 1.703, 2.602, -1.144, -0.74,
         -3.113, 0.641, -1.131, 1.312, 1.068, 0.597, -1.279, 0.323, 1.298, 0.568, -0.854, -1.415,
         -0.881, -0.647, 0.649, 1.602, 0.926, -0.789, -1.117, -0.68, 0.137, 0.546, 1.159, 0.23,
         -0.755, -1.749, 0.156, 0.669, 1.16, 0.36, 0.643, -0.224, 0.049, -0.395, 1.449, 1.624,
         1.343, 0.182, -0.647, -0.36, -1.158, -1.273, -1.201, -0.182, -0.06, 0.161, 1.272, 1.471,
         1.85],
        [0, -0.066, -0.058, -0.112, -0.118, 0.056, 0.212, 0.346, 0.318, 0.174, -0.009, -0.184,
         -0.24, -0.112, -0.072, -0.121, -0.006, -0.044, -0.034, -0.059, 0.034, -0.097, -0.069,
         -0.006, 0.003, 0.053, 0.159, 0.09, 0.04, 0.081, 0.034, 0.125, 0.115, -0.044, -0.062,
         0.044, -0.084, -0.065, 0.065, -0.009, -0.165, -0.062, 0.062, 0.118, 0.202, 0.14, 0.056,
         0.072, 0.112, 0.181, 0.246, 0.262, 0.097, 0, -0.112, 0.019, 0.031, 0.04, 0.025, 0.103,
         0.059, 0.112, 0.277, 0.358, 0.206, -0.016, -0.218, -0.45, -0.45, -0.45, -0.361, -0.249,
         -0.106, -0.062, -0.078, -0.081, -0.121, -0.121, -0.1, -0.062, -0.09, -0.012, -0.012,
         0.003, 0.034, 0.025, 0.05, 0.04, 0.047, 0.084, 0.034, -0.04, -0.125, 0.009, 0.04, 0.19,
         0.33, 0.45, 0.336, 0.103, -0.093, -0.221, -0.43, -0.315, -0.15, -0.09, -0.072, 0.097,
         -0.059, -0.112, -0.053, -0.006, 0.009, -0.031, -0.031, 0.031, 0.012, -0.081, 0.034,
         -0.012, -0.034, -0.056, 0.003, 0.031, 0.112, -0.003, -0.012, 0.047, -0.05, -0.121, -0.097,
         -0.019, -0.106, -0.097, -0.05, 0.118, 0.187, 0.321, 0.43, 0.45, 0.389, 0.202, 0.14, 0.083],
    ),
    'GERMANY': (
        [-0.213, -0.206, -0.245, -0.112, -0.047, -0.008, 0.003, 0.009, 0.009, 0.006, -0.001, 0.001,
         0, 0.001, -0.001, 0.001, 0.001, -0.002, -0.002, -0.001, 0.151, 0.217, 0.164, 0.056,
         -0.052, 0.013, -0.245, -0.728, -1.188, -1.015, -0.396, 0.12, 0.401, 0.449, 0.583, 0.571,
         0.514, 0.444, 0.373, 0.121, -0.367, -0.523, -0.355, 0.023, 0.088, 0.135, 0.18, 0.293,
         0.238, -0.161, -0.529, -0.503, -0.119, 0.074, 0.058, 0.07, 0.317, 0.085, -0.288, -0.645,
         -0.266, 0.17, 0.294, 0.145, 0.016, 0, 0, 0.032, 0.018, -0.038, -0.219, -0.378, -0.357,
         -0.151, 0.18, 0.399, 0.456, 0.374, 0.196, 0.079, -0.001, -0.002, 0.007, 0.041, 0.057,
         0.018, -0.063, -0.06, -0.043, 0.017, 0.097, 0.383, 0.332, -0.103, -0.557, -0.659, -0.558,
         -0.435, -0.28, -0.055, 0.044, 0.13, 0.188, 0.074, -0.047, -0.096, -0.026, 0.028, 0.17,
         0.272, 0.25, 0.108, 0.085, 0.113, 0.106, 0.04, 0.058, 0.105, 0.031, -0.159, -0.343,
         -0.457, -0.48, -0.211, 0.137, 0.338, 0.103, -0.226, -0.281, -0.055, 0.299, 0.399, 0.276,
         -0.038, -0.043, 0.22, 0.374, -0.144, -0.528, -0.563, -0.063, 0.298, 0.299, 0.351],
        [0, -0.004, -0.005, -0.006, -0.009, -0.009, -0.006, -0.003, -0.003, 0, 0, 0, 0, 0, 0,
         0.003, 0, -0.009, -0.012, -0.016, -0.019, -0.022, -0.016, -0.012, -0.006, -0.003, 0, 0,
         -0.003, -0.006, -0.009, -0.003, 0, 0.003, 0, 0.003, 0.006, 0.009, 0.016, 0.028, 0.034,
         0.034, 0.037, 0.037, 0.028, 0.022, 0.022, 0.019, 0.012, 0.012, 0.009, 0.003, 0.006, 0.006,
         0.009, 0.012, 0.009, 0, -0.003, -0.003, -0.003, 0.003, 0.009, 0.012, 0.009, 0.006, 0.006,
         0.006, 0.006, 0.003, 0, -0.006, -0.009, -0.006, 0, 0.003, 0.006, 0.003, 0.003, 0.003,
         0.006, 0.009, 0.009, 0.003, 0, -0.003, -0.003, 0.003, 0.009, 0.006, 0.003, -0.009, -0.019,
         -0.022, -0.019, -0.009, 0, 0.009, 0.016, 0.019, 0.016, 0.016, 0.012, 0.003, 0.003, 0,
         -0.003, 0, 0.006, 0.003, -0.003, -0.003, -0.006, -0.006, -0.006, -0.003, 0, 0.003, 0.003,
         0, 0, 0, -0.006, -0.009, -0.009, -0.009, -0.006, 0, 0.006, 0.009, 0.012, 0.009, 0.009,
         0.006, 0.006, 0.006, 0.003, -0.006, -0.009, -0.006, -0.012, -0.009, -0.001, -0.001],
    ),
    'NORDICS': (
        [0.142, 0.219, 0.315, 0.331, 0.32, 0.327, 0.3, 0.214, 0.1, -0.046, -0.167, -0.246, -0.273,
         -0.277, -0.27, -0.282, -0.272, -0.278, -0.284, -0.313, -0.34, -0.316, -0.332, -0.307,
         -0.403, -0.312, -0.229, -0.024, 0.08, 0.155, 0.199, 0.182, 0.133, 0.079, 0.056, 0.06,
         0.056, 0.059, 0.051, 0.057, 0.056, 0.062, 0.06, 0.058, 0.059, 0.049, 0.056, 0.06, 0.066,
         0.054, 0.052, 0.056, 0.059, 0.061, 0.055, 0.052, 0.052, 0.056, 0.053, 0.025, 0.008,
         -0.004, 0, 0, 0, 0, -0.004, 0.002, 0.02, 0.042, 0.052, 0.052, 0.052, 0.052, 0.052, 0.052,
         0.052, 0.052, 0.052, 0.052, 0.052, 0.052, 0.052, 0.052, 0.053, 0.053, 0.053, 0.057, 0.062,
         0.065, 0.071, 0.061, 0.073, 0.084, 0.071, 0.039, 0.027, 0.034, 0.034, 0.004, -0.001,
         0.006, 0.014, -0.001, -0.012, -0.014, -0.009, -0.027, -0.031, -0.04, -0.034, -0.063,
         -0.053, -0.04, -0.016, -0.01, -0.005, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
        [0, -0.008, -0.005, -0.006, -0.006, -0.003, 0.003, 0.003, 0, 0, 0, -0.009, -0.009, -0.009,
         -0.012, -0.006, -0.003, 0, 0.003, 0, 0, 0, -0.003, 0, 0.006, 0.022, 0.025, 0.028, 0.016,
         0.016, -0.003, -0.009, -0.037, -0.04, -0.044, -0.044, -0.037, -0.012, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.003, 0.009, 0.016, 0.016, 0.012, 0.009, 0.003, -0.003,
         -0.003, 0, -0.003, -0.003, -0.003, -0.003, 0, 0, 0, 0.003, 0, -0.003, 0.003, 0, -0.006,
         -0.006, -0.009, -0.016, -0.016, -0.006, -0.006, 0, 0.003, 0.006, 0, 0.003, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.006, 0, 0.002, 0.003],
    ),
    'EUROPE': (
        [-0.037, -0.024, -0.059, -0.07, -0.043, -0.002, -0.083, -0.176, -0.117, 0.035, 0.11, 0.273,
         0.344, 0.421, 0.188, 0.078, -0.009, -0.004, -0.17, -0.456, -0.957, -1.061, -0.839, -0.38,
         -0.107, -0.043, 0, 0.074, 0.99, 1.56, 1.486, 0.571, 0.149, 0.603, 0.995, 1.067, 0.98,
         0.627, 0.474, 0.171, -0.091, -0.375, -0.552, -0.817, -1.175, -1.295, -0.815, -0.278,
         -0.118, -0.177, -0.195, -0.255, -0.556, -0.56, -0.47, -0.045, 0.013, 0.077, 0.233, 0.53,
         0.812, 0.925, 0.877, 0.579, 0.247, -0.03, -0.013, 0.192, 0.421, 0.446, 0.236, -0.101,
         -0.416, -0.552, -0.567, -0.393, -0.492, -0.522, -0.596, -0.511, -0.742, -1.018, -1.071,
         -0.73, -0.874, 0.341, 0.156, 0.681, -0.285, 0.063, 0.215, 0.343, 0.227, 0.02, -0.245,
         -0.353, -0.097, -0.02, 0.07, -0.244, -0.437, -0.555, -0.57, -0.467, 0.089, 0.742, 0.92,
         0.527, 0.051, -0.052, -0.132, -0.115, -0.052, 0.02, -0.132, -0.157, -0.128, 0.033, -0.082,
         -0.149, -0.251, -0.234, -0.242, -0.158, -0.026, 0.147, 0.173, 0.166, 0.048, 0.071, 0.147,
         0.301, 0.095, -0.005, 0.018, 0.178, 0.177, 0.053, 0.055, 0.067, 0.015, -0.007, -0.018,
         -0.031],
        [0, 0.008, 0.008, 0.012, 0.009, 0.006, 0.003, 0, 0.003, 0.006, 0.006, 0.006, 0.003, 0,
         -0.006, -0.006, -0.003, 0, 0.006, 0.009, 0.006, 0, -0.003, -0.012, -0.019, -0.016, -0.012,
         -0.006, -0.003, 0.003, 0.003, 0.003, -0.003, -0.003, -0.006, -0.006, -0.003, 0, 0, 0.003,
         0.006, 0.003, 0, 0, 0, 0, 0.006, 0.012, 0.009, 0.006, 0, -0.006, -0.006, 0, 0.003, 0.003,
         0.003, 0, -0.003, -0.006, -0.003, -0.003, -0.006, -0.009, -0.006, -0.009, -0.009, -0.006,
         -0.003, 0, 0.003, 0.003, 0.006, 0.009, 0.006, 0.006, 0.006, 0.006, 0.006, 0.006, 0.006,
         0.009, 0.003, -0.003, -0.006, 0, 0, 0.009, 0.009, 0.009, 0, -0.006, -0.016, -0.016,
         -0.012, -0.006, -0.003, -0.003, 0, -0.003, -0.003, 0, 0.003, 0.003, 0.006, 0.006, 0.003,
         0, 0, 0, -0.003, 0, 0.003, 0.003, 0.003, 0.006, 0, 0, -0.003, -0.003, -0.003, 0.003,
         0.003, 0.006, 0.006, 0.003, 0, 0.003, 0.003, 0.009, 0.012, 0.016, 0.006, 0, -0.012,
         -0.016, -0.016, -0.009, -0.003, 0, 0, -0.003, -0.002, -0.004],
    ),
}

N = 144
GRID = 1 / 320    # a slope step: one 200-unit segment rising by 0.625 units

# Road character by scenery theme: bend and straight lengths in profile points, how
# often a bend turns the other way, how sharp bends are; hill length in points.
STYLES = {
    # long straights and wide sweeping bends
    'coast':  dict(bend=(7, 16), straight=(3, 12), flip=0.6, sharp=0.5, hill=(10, 22)),
    'desert': dict(bend=(8, 18), straight=(5, 16), flip=0.5, sharp=0.4, hill=(14, 30)),
    'lake':   dict(bend=(6, 14), straight=(2, 8), flip=0.5, sharp=0.6, hill=(10, 20)),
    # rolling country roads
    'forest': dict(bend=(4, 9), straight=(1, 5), flip=0.7, sharp=0.8, hill=(5, 10)),
    'autumn': dict(bend=(4, 9), straight=(1, 5), flip=0.7, sharp=0.8, hill=(5, 10)),
    # blocks: straights and short sharp corners
    'city':   dict(bend=(2, 4), straight=(4, 14), flip=0.5, sharp=1.4, hill=(6, 14)),
    # passes: tight series and hairpins, long climbs
    'snow':   dict(bend=(2, 4), straight=(0, 2), flip=0.85, sharp=1.6, hill=(16, 34)),
    'alpen':  dict(bend=(2, 3), straight=(0, 2), flip=0.9, sharp=1.8, hill=(18, 36)),
    # shore roads: always bending with the water, flat
    'fjord':  dict(bend=(3, 7), straight=(0, 2), flip=0.75, sharp=1.0, hill=(8, 16)),
}

THEMES = {
    'USA': ['coast', 'desert', 'coast', 'desert', 'forest', 'coast', 'city', 'desert', 'lake', 'city',
            'snow', 'autumn', 'city', 'coast', 'coast'],
    'GERMANY': ['city', 'city', 'city', 'city', 'lake', 'city', 'city', 'forest', 'autumn', 'snow',
                'city', 'autumn', 'snow', 'city', 'city'],
    'NORDICS': ['coast', 'city', 'city', 'coast', 'city', 'city', 'fjord', 'city', 'fjord', 'forest',
                'snow', 'fjord', 'snow', 'lake', 'city'],
    'EUROPE': ['city', 'city', 'city', 'city', 'alpen', 'city', 'autumn', 'coast', 'city', 'lake',
               'coast', 'desert', 'coast', 'city', 'city'],
}

# Stages whose road is not their scenery's usual one: Oulu lies in the flat north.
STYLE_OF = {('NORDICS', 13): 'forest'}

# What a stage's road must show besides its bounds, by (cup, stage number) and array:
# pins (index: value), plateaus (first, last, value), zero runs (first, last), indices
# that must not be 0, the longest run of zeros allowed, and (threshold, count): exactly
# count values of magnitude threshold or more.
FACTS = {
    ('USA', 2, 'slopes'): dict(pins={38: -0.45, 125: -0.45}),
    # the mesa: a long climb at the steepest grade, then the long way down
    ('USA', 8, 'slopes'): dict(plateaus=[(27, 28, 0.45), (30, 59, 0.45), (83, 87, -0.45), (89, 111, -0.45)],
                               pins={29: 0.441, 88: -0.438}),
    ('GERMANY', 5, 'curves'): dict(zero_runs=[(111, 122)], nonzero=[110, 123]),
    ('GERMANY', 7, 'curves'): dict(zero_runs=[(141, 143)], nonzero=[140]),
    ('GERMANY', 6, 'curves'): dict(big=(5, 3)),
    ('GERMANY', 10, 'curves'): dict(big=(5, 7)),
    ('GERMANY', 11, 'curves'): dict(big=(5, 1)),
    ('GERMANY', 13, 'curves'): dict(pins={65: -6.357, 8: 5.997}, big=(5, 4)),
    ('GERMANY', 13, 'slopes'): dict(pins={59: -0.287, 17: 0.237}),
    ('GERMANY', 15, 'curves'): dict(big=(5, 1)),
    ('NORDICS', 7, 'curves'): dict(pins={143: -6.399}),
    ('EUROPE', 5, 'curves'): dict(pins={127: -6.0}, big=(5, 4)),
    ('EUROPE', 6, 'curves'): dict(big=(5, 8)),
    # the causeway: straight along the water, one sharp swing round the rock
    # (positions are indices from 0; the swing is the 71st to 75th value, the run the 42nd to 56th)
    ('EUROPE', 13, 'curves'): dict(pins={70: -2.621, 71: -3.475, 72: -5.791, 73: -2.741, 74: -1.987},
                                   big=(1.5, 5), zero_runs=[(20, 33)], nonzero=[19, 34], max_run=14),
    ('EUROPE', 13, 'slopes'): dict(zero_runs=[(142, 143)], nonzero=[141]),
    ('EUROPE', 15, 'curves'): dict(zero_runs=[(41, 55), (140, 143)], nonzero=[40, 56, 139]),
}


class Unfit(Exception):
    pass


def sign_of(x, rng):
    return 1 if x > 0 else -1 if x < 0 else rng.choice((-1, 1))


def raw_curves(rng, style):
    """Bends and straights laid end to end; values in units of the sharpest bend."""
    out = []
    side = rng.choice((-1, 1))
    while len(out) < N:
        for _ in range(rng.randint(*style['straight'])):
            out.append(rng.gauss(0, 0.03))
        length = rng.randint(*style['bend'])
        if rng.random() < style['flip']:
            side = -side
        amp = rng.uniform(0.12, 1.0) ** (1.0 / style['sharp'])
        hold = rng.uniform(0.3, 0.8)
        for k in range(length):
            shape = math.sin(math.pi * (k + 0.5) / length) ** hold
            out.append(side * amp * shape + rng.gauss(0, 0.02))
    return out[:N]


def raw_slopes(rng, style):
    """Hill crests and dips at random spacing, eased between."""
    knots = [(0, 0.0)]
    while knots[-1][0] < N:
        gap = rng.randint(*style['hill'])
        knots.append((knots[-1][0] + gap, rng.gauss(0, 1)))
    out = []
    j = 0
    for i in range(N):
        while knots[j + 1][0] < i:
            j += 1
        (a, va), (b, vb) = knots[j], knots[j + 1]
        t = (i - a) / (b - a)
        out.append(va + (vb - va) * (1 - math.cos(math.pi * t)) / 2)
    return out


def fit(raw, lo, hi, zeros, kind, facts, rng):
    """Scales a raw profile into its bounds and gives it its exact zeros and pins."""
    if lo == 0 and hi == 0:
        return [0] * N
    pins = dict(facts.get('pins', {}))
    for first, last, value in facts.get('plateaus', []):
        for i in range(first, last + 1):
            pins[i] = value
    pin_hi = any(v == hi for v in pins.values())
    pin_lo = any(v == lo for v in pins.values())
    top = max(raw[1:] if kind == 'slopes' else raw)
    bottom = min(raw[1:] if kind == 'slopes' else raw)
    if top <= 0 or bottom >= 0:
        raise Unfit('one-sided')
    up = hi * (0.9 if pin_hi else 1) / top
    down = lo * (0.9 if pin_lo else 1) / bottom
    v = [x * up if x > 0 else x * down for x in raw]
    # the road eases into a pinned value
    for i, p in sorted(pins.items()):
        for k in (1, 2, 3):
            for j in (i - k, i + k):
                if 0 <= j < N and j not in pins:
                    w = 1 - 0.25 * k
                    v[j] = v[j] * (1 - w) + p * w * 0.97
    for i, p in pins.items():
        v[i] = p

    def q(x):
        if kind == 'slopes':
            x = round(x / GRID) * GRID
        return round(x, 3)

    inner = 0.003 if kind == 'slopes' else 0.001
    lim_hi = round(hi - inner, 3) if pin_hi else hi
    lim_lo = round(lo + inner, 3) if pin_lo else lo
    v = [pins[i] if i in pins else min(lim_hi, max(lim_lo, q(x))) for i, x in enumerate(v)]
    if kind == 'slopes':
        v[0] = 0
    free = [i for i in range(N) if i not in pins and not (kind == 'slopes' and i == 0)]
    ext = set(i for i in pins if pins[i] in (hi, lo))
    if not pin_hi:
        i = max(free, key=lambda i: v[i])
        v[i] = hi
        ext.add(i)
    if not pin_lo:
        i = min(free, key=lambda i: v[i])
        v[i] = lo
        ext.add(i)

    if 'big' in facts:
        limit, count = facts['big']
        must = [i for i in sorted(ext | set(pins)) if abs(v[i]) >= limit]
        room = lambda i: (hi if v[i] > 0 else -lo) > limit + 0.02
        rest = sorted((i for i in free if i not in must and v[i] != 0 and room(i)), key=lambda i: -abs(v[i]))
        chosen = (must + rest)[:count]
        if len(chosen) < count:
            raise Unfit('big')
        for i in chosen:
            if abs(v[i]) < limit:
                bound = hi if v[i] > 0 else -lo
                v[i] = math.copysign(round(limit + rng.uniform(0.01, min(0.5, bound - limit - 0.01)), 3), v[i])
        for i in free:
            if i not in chosen and abs(v[i]) >= limit:
                v[i] = math.copysign(round(limit - rng.uniform(0.05, min(0.6, limit * 0.3)), 3), v[i])

    forced = set()
    for first, last in facts.get('zero_runs', []):
        forced.update(range(first, last + 1))
    if kind == 'slopes':
        forced.add(0)
    banned = set(pins) | ext | set(facts.get('nonzero', []))
    if forced & banned or len(forced) > zeros:
        raise Unfit('zeros')
    chosen = set(forced)
    max_run = facts.get('max_run', N)

    def run_through(i):
        a = i
        while a - 1 in chosen:
            a -= 1
        b = i
        while b + 1 in chosen:
            b += 1
        return b - a + 1

    for i in sorted((i for i in range(N) if i not in forced and i not in banned), key=lambda i: (abs(v[i]), i)):
        if len(chosen) == zeros:
            break
        chosen.add(i)
        if run_through(i) > max_run:
            chosen.discard(i)
    if len(chosen) != zeros:
        raise Unfit('zero count')
    for i in range(N):
        if i in chosen:
            v[i] = 0
        elif v[i] == 0:
            s = sign_of(raw[i], rng)
            v[i] = min(hi, inner) if s > 0 else max(lo, -inner)
    return [float(x) if x != int(x) else int(x) for x in v]


def check(values, lo, hi, zeros, kind, facts):
    assert len(values) == N
    assert min(values) == lo and max(values) == hi, (min(values), max(values), lo, hi)
    assert sum(1 for x in values if x == 0) == zeros
    assert all(round(x, 3) == x for x in values)
    if kind == 'slopes':
        assert values[0] == 0
    for i, p in facts.get('pins', {}).items():
        assert values[i] == p
    for first, last, p in facts.get('plateaus', []):
        assert all(values[i] == p for i in range(first, last + 1))
    if facts.get('pins') or facts.get('plateaus'):
        held = set(facts.get('pins', {}))
        for first, last, _ in facts.get('plateaus', []):
            held.update(range(first, last + 1))
        for i in range(N):
            if i not in held and values[i] in (lo, hi) and (values[i] in facts.get('pins', {}).values()
                                                             or any(values[i] == p for *_, p in facts.get('plateaus', []))):
                raise AssertionError('extreme outside its pins')
    if 'big' in facts:
        limit, count = facts['big']
        assert sum(1 for x in values if abs(x) >= limit) == count
    for first, last in facts.get('zero_runs', []):
        assert all(values[i] == 0 for i in range(first, last + 1))
    for i in facts.get('nonzero', []):
        assert values[i] != 0
    longest = run = 0
    for x in values:
        run = run + 1 if x == 0 else 0
        longest = max(longest, run)
    assert longest <= facts.get('max_run', N)


def stage_profile(cup, stage):
    lo_c, hi_c, z_c, lo_s, hi_s, z_s = BOUNDS[cup][stage - 1]
    style = STYLES[STYLE_OF.get((cup, stage), THEMES[cup][stage - 1])]
    out = []
    for kind, lo, hi, zeros, raw in (('curves', lo_c, hi_c, z_c, raw_curves), ('slopes', lo_s, hi_s, z_s, raw_slopes)):
        facts = FACTS.get((cup, stage, kind), {})
        for attempt in range(500):
            rng = random.Random(f'{cup}-{stage}-{kind}-{attempt}')
            try:
                values = fit(raw(rng, style), lo, hi, zeros, kind, facts, rng)
                check(values, lo, hi, zeros, kind, facts)
                break
            except (Unfit, AssertionError):
                continue
        else:
            raise SystemExit(f'{cup} stage {stage} {kind}: no fitting profile')
        out.append(values)
    return out


def number(x):
    return repr(x) if x != int(x) else str(int(x))


def main():
    committed = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'game', 'cups',
                             'stage_profiles.inc')
    check_only = sys.argv[1:] == ['--check']
    path = sys.argv[1] if len(sys.argv) > 1 and not check_only else committed
    profiles = {}
    for cup in CUPS:
        profiles[cup] = [STAGE_ONE[cup]] + [stage_profile(cup, s) for s in range(2, 16)]
    seen = {}
    for cup in CUPS:
        for s, (curves, slopes) in enumerate(profiles[cup], 1):
            for kind, values in (('curves', curves), ('slopes', slopes)):
                key = tuple(values)
                if any(values) and key in seen:
                    raise SystemExit(f'{cup} {s} {kind} repeats {seen[key]}')
                seen[key] = (cup, s, kind)
    lines = ['// The stages\' road profiles: per cup (USA, GERMANY, NORDICS, EUROPE) and stage,',
             '// 144 curve values, then 144 slope values. Written by',
             '// assets/game/make_stage_profiles.py; change the program, not this file.',
             '// Included by scr_cups.cpp.', '',
             'constexpr double kStageProfiles[kCupCount][kStages][2][kProfilePoints] = {']
    for cup in CUPS:
        lines.append(f'    {{  // {cup}')
        for s, pair in enumerate(profiles[cup], 1):
            lines.append(f'        {{  // stage {s}')
            for values in pair:
                row, text = [], '            {'
                for x in values:
                    piece = number(x) + ', '
                    if len(text) + len(piece) > 112:
                        row.append(text.rstrip())
                        text = '             '
                    text += piece
                row.append(text.rstrip().rstrip(',') + '},')
                lines.extend(row)
            lines.append('        },')
        lines.append('    },')
    lines.append('};')
    text = '\n'.join(lines) + '\n'
    if check_only:
        with open(committed) as f:
            same = f.read() == text
        print('stage_profiles.inc is current' if same else 'stage_profiles.inc differs from what the program writes')
        sys.exit(0 if same else 1)
    with open(path, 'w') as f:
        f.write(text)


if __name__ == '__main__':
    main()
