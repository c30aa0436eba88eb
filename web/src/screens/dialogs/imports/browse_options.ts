// Opens the file dialog on first use only; a cancelled or refused dialog leaves the choice as it is.
export async function browse_options_file(choose: (path: string) => void): Promise<void> {
  try {
    const { pick_options_file } = await import('./options_file');
    const path = await pick_options_file();
    if (typeof path === 'string' && path !== '') choose(path);
  } catch (failure) {
    console.warn('options file dialog failed', failure);
  }
}
