export { LockedStack as default } from "@/screens/free-usage-exceeded/LockedStack";
