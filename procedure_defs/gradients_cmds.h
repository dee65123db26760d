#pragma once

// The "Gradients" procedure group.
void register_gradients_procedures ();

// n colours of the active gradient, from position 0 in steps of 1 ÷ (n − 1)
// (a running sum), as red, green, blue and alpha into 4 × n doubles.
void gradient_sample_uniform (int n, double *samples);
