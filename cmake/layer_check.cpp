// Linked with one folder's whole library and only the folders below it:
// the link fails when the folder calls into a folder above.
int main()
{
  return 0;
}
