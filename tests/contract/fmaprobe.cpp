// A product and a sum that a compiler fuses into one multiply-add where it
// may: compiled with the toolbox's flags for a processor that has fused
// multiply-add, the product must still be rounded on its own.
double productPlus(double a, double b, double c)
{
    return a * b + c;
}
