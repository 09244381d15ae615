export function boot(msg) { console.log("[Lumo]", msg); }
