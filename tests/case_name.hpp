// Names each case of a parameterized test after the `name` of its parameter.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CaseName {
	template <class Param>
	std::string operator()(const testing::TestParamInfo<Param>& each) const
	{
		return each.param.name;
	}
};
