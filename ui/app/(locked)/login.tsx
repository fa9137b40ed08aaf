export { LockedLoginScreen as default } from "@/screens/login/LockedLoginScreen";
