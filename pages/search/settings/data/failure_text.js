// How a failure reads after a status prefix: the core's errors arrive as text and are
// shown as they are; errors the page raises itself show their type ("Error: …").
export function failureText(error) {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return String(error);
  return String(error?.message ?? error);
}
